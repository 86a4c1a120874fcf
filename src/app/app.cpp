/*
 * Fills the shell's hook table with the scene's functions, then runs the shell's demo.
 */
#include "app/app.h"

#include "scene/frame.h"
#include "scene/view.h"
#include "shell/shell.h"

int runQuillo() {
    shellHooks = {
        .resizeView = resizeView, .setupRenderState = setupRenderState, .drawFrame = drawFrame};
    return runDemo();
}
