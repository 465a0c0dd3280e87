#include <cstdio>

int main()
{
    std::puts("Corvelle: the main window is not built yet.");
    return 0;
}
