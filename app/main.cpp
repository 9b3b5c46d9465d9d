// The vantrel executable.
#include "app/Application.h"

int main(int argc, char** argv)
{
    return VantrelMain(argc, argv);
}
