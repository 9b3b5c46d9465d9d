// The application shell: start-up, the threaded main loop and quit.
