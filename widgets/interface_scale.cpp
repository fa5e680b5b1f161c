#include "widgets/interface_scale.h"

namespace ui_scale {

namespace {
double current = 1;
}

double factorOf(int percent) { return percent <= 0 ? 1.0 : percent / 100.0; }
double factor() { return current; }
void setFactor(double f) { current = f > 0 ? f : 1.0; }

}  // namespace ui_scale
