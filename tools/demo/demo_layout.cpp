// velto-demo-layout WIDTH HEIGHT: where the screen puts the orb in a window of that size, as shell
// assignments (orb_x=… orb_y=…), so that scripts tap it from the app's own layout function.
#include "home_layout.h"

#include <cstdio>
#include <cstdlib>

int main(int argc, char **argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: velto-demo-layout WIDTH HEIGHT\n");
        return 2;
    }
    const double width = std::atof(argv[1]);
    const double height = std::atof(argv[2]);
    if (width <= 0 || height <= 0) {
        std::fprintf(stderr, "velto-demo-layout: the size must be positive\n");
        return 2;
    }
    const velto::HomeGeometry g = velto::homeGeometry(QSizeF(width, height));
    std::printf("orb_x=%d\norb_y=%d\n", int(g.center.x()), int(g.center.y()));
    return 0;
}
