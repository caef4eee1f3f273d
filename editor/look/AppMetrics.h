#pragma once

// The editor's base dimensions, sizes, fonts and layout numbers, all in the
// pixels of the 784 x 580 design (the editor scales the whole content). A
// plain value: every drawing class keeps its own copy, and every copy is
// identical. Layout values follow from the base dimensions and size5/size7.

#include "editor/look/AppFont.h"

struct AppMetrics
{
    int designWidth  = 784;
    int designHeight = 580;
    int windowWidth  = 784;    // window size at scale 1.0
    int windowHeight = 580;

    int size1 = 44;            // title label height
    int size2 = 32;
    int size3 = 28;
    int size4 = 24;
    int size5 = 20;
    int size6 = 24;
    int size7 = 60;

    // F0..F7, plain, in the embedded face.
    juce::Font font0 = AppFont::make (32.0f);
    juce::Font font1 = AppFont::make ((float) size3);
    juce::Font font2 = AppFont::make ((float) size4);
    juce::Font font3 = AppFont::make ((float) size1);
    juce::Font font4 = AppFont::make ((float) size5);
    juce::Font font5 = AppFont::make (18.0f);
    juce::Font font6 = AppFont::make (16.0f);
    juce::Font font7 = AppFont::make ((float) size7);

    // The 47 layout values, in order; the ones other code reads by role
    // carry names, the rest are named by position.
    int bottomBarHeight = 72;                                           // 1
    int pageHeight      = designHeight - 72;                            // 2: page area above the bottom bar
    int layout3         = designWidth;
    int layout4         = designHeight - 70;
    int margin          = 16;                                           // 5: spacing, tooltip offset, resizer size
    int layout6         = 112;
    int layout7         = 80;
    int layout8         = 64;
    int layout9         = windowHeight - size7 - size5 - 200;
    int layout10        = layout9 + size7;
    int layout11        = 116;
    int layout12        = size5 + 116;
    int layout13        = 64 - size5;
    int layout14        = 256 - 4 * size5;
    int layout15        = 48;
    int layout16        = 4;
    int layout17        = 36;
    int layout18        = designHeight - 108;
    int layout19        = 36;
    int layout20        = (2 * designHeight - 216) / 3;
    int layout21        = designHeight - layout20 - 108;
    int layout22        = layout20 + 36;
    int layout23        = designWidth - 64;
    int layout24        = layout20;
    int layout25        = designHeight - 144;
    int quarterWidth    = windowWidth / 4;                              // 26
    int layout27        = designHeight - 72;
    int layout28        = 32;
    int layout29        = 10;
    int layout30        = 72;
    int layout31        = windowWidth - 144;
    int layout32        = windowHeight - 144;
    int layout33        = windowWidth / 2;
    int layout34        = windowWidth - windowWidth / 2;
    int layout35        = 32;
    int layout36        = windowWidth / 2 - 64;
    int layout37        = 160;
    int layout38        = 544;
    int layout39        = size7 + 144;
    int layout40        = (windowWidth - 544) / 2;
    int layout41        = windowWidth - 128;
    int layout42        = size5 + 96;
    int layout43        = 64;
    int layout44        = 464;
    int layout45        = 224;
    int layout46        = 64;
    int layout47        = 2;
};
