// The program of the layers' link check (CMakeLists.txt): it does nothing; what matters is
// that every object of one layer's library links with nothing but the libraries below it.
int main() { return 0; }
