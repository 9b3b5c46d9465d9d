// The vantrel executable.
int main()
{
    return 0;
}
