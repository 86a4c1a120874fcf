#include "scene/view.h"

float viewAspect = 0.0f;
