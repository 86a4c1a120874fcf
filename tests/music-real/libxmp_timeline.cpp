/*
 * Plays a module through libxmp at 44100 Hz and records the order, row, speed and bpm it reports
 * after each frame, up to the given tick count; a failed load or player start yields an empty
 * vector.
 */
#include "libxmp_timeline.h"

#include <xmp.h>

std::vector<TickPosition> libxmpTimeline(const std::string& path, int32_t ticks) {
    std::vector<TickPosition> out;
    xmp_context context = xmp_create_context();
    if (xmp_load_module(context, const_cast<char*>(path.c_str())) != 0) {
        xmp_free_context(context);
        return out;
    }
    if (xmp_start_player(context, 44100, 0) == 0) {
        xmp_frame_info info;
        for (int32_t i = 0; i < ticks; ++i) {
            // A nonzero result ends the recording early, so the vector may hold fewer than ticks
            // entries.
            if (xmp_play_frame(context) != 0) break;
            xmp_get_frame_info(context, &info);
            out.push_back(TickPosition{info.pos, info.row, info.speed, info.bpm});
        }
        xmp_end_player(context);
    }
    xmp_release_module(context);
    xmp_free_context(context);
    return out;
}
