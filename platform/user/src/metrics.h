// The screen's size (metrics.cpp).
#pragma once

namespace kvuser {

int screenWidth();
int screenHeight();

} // namespace kvuser
