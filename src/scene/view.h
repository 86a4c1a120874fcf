// The client area's width over height at the last resize; the scene's quads scale x by it.
#pragma once

extern float viewAspect;
