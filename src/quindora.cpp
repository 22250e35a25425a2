// Entry point: placeholder until the program roads are wired in.
int main() { return 0; }
