// The program of a layer's link check (src/CMakeLists.txt): it calls nothing; linking it
// takes in every object of the layer, so each symbol the layer needs must come from a layer
// it may use.
int main() { return 0; }
