/*
 * Builds the registry of all screenshot views once, on the first call, by running each page
 * family's register function in turn; the function-local static is initialised once, even with
 * concurrent callers, and later calls return the same instance.
 */
#include "ShotRegistry.h"

// Page families add their register function here.
const ShotRegistry& allShotViews()
{
    static const ShotRegistry registry = []
    {
        ShotRegistry r;
        registerLookViews (r);
        registerWidgetViews (r);
        registerControlLookViews (r);
        registerRootViews (r);
        registerScaleViews (r);
        registerPresetsViews (r);
        registerSplashViews (r);
        registerHomeViews (r);
        registerNoteModulePanelViews (r);
        registerStagePanelViews (r);
        registerBeatTimingViews (r);
        registerValueHistoryPanelViews (r);
        registerStageOptionViews (r);
        return r;
    }();
    return registry;
}
