#pragma once

// The pictures the editor embeds. Each PNG under resources/images/ becomes a
// binary-data symbol of the `lumivane_images` library in namespace
// LumivaneImages (include "LumivaneImages.h": `LumivaneImages::logo_png`,
// `LumivaneImages::logo_pngSize`, ...). tools/art draws them at exactly these
// sizes; tests/resources checks that each decodes as listed here.
namespace LumivaneImages
{
struct ImageSpec
{
    const char* fileName;     // under resources/images/
    const char* resourceName; // the binary-data symbol
    int width;
    int height;
    bool hasAlpha;            // 8-bit RGBA when true, 8-bit RGB otherwise
};

inline constexpr ImageSpec imageSpecs[] = {
    // The root component's backdrop and bottom bar.
    { "logo_box.png",               "logo_box_png",               289,  70,   true },  // only its size: the box the logo is fitted into
    { "logo.png",                   "logo_png",                   3603, 873,  true },  // word mark in the bottom bar, scaled into the logo box
    { "background.png",             "background_png",             1113, 632,  true },  // fills the component, cropped to cover
    { "decoration_lower_left.png",  "decoration_lower_left_png",  1350, 800,  true },  // drawn at 350 x 200
    { "decoration_lower_right.png", "decoration_lower_right_png", 1350, 800,  true },  // drawn at 350 x 200
    { "near_strip_1.png",           "near_strip_1_png",           932,  55,   true },  // near layer strips [0..2]
    { "near_strip_2.png",           "near_strip_2_png",           1741, 55,   true },
    { "near_strip_3.png",           "near_strip_3_png",           1665, 55,   true },
    { "far_picture_1.png",          "far_picture_1_png",          1400, 800,  true },  // far layer pictures [0..3], drawn unscaled
    { "far_picture_2.png",          "far_picture_2_png",          1000, 800,  true },
    { "far_picture_3.png",          "far_picture_3_png",          1300, 800,  true },
    { "far_picture_4.png",          "far_picture_4_png",          1100, 800,  true },
    // The home page's transport and menu buttons, and the sequence visual's
    // tiled texture.
    { "icon_play.png",              "icon_play_png",              256,  256,  true },
    { "icon_pause.png",             "icon_pause_png",             256,  256,  true },
    { "icon_stop.png",              "icon_stop_png",              256,  256,  true },
    { "icon_menu.png",              "icon_menu_png",              256,  256,  true },
    { "visual_texture.png",         "visual_texture_png",         1024, 1024, false },
};
} // namespace LumivaneImages
