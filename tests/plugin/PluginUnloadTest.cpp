#include "HostRunner.h"
#include "TempFolder.h"

#include <gtest/gtest.h>

#include <pluginterfaces/base/ipluginbase.h>
#include <pluginterfaces/vst/ivstaudioprocessor.h>
#include <pluginterfaces/vst/ivstcomponent.h>

#include <dlfcn.h>
#include <limits.h>
#include <stdlib.h>

#include <cstring>
#include <fstream>
#include <string>

// A host loads the bundle's shared object, makes an instance, lets it go and
// unloads the module (dlclose), then may load it again. Anything that pins
// the object in memory (GNU unique symbols) breaks the reload, and a thread
// the plug-in leaves behind would run in unmapped code.
namespace
{
    using namespace Steinberg;

    bool isMapped (const std::string& path)
    {
        std::ifstream maps ("/proc/self/maps");
        for (std::string line; std::getline (maps, line);)
            if (line.size() >= path.size() && line.compare (line.size() - path.size(), path.size(), path) == 0)
                return true;
        return false;
    }

    template <typename Fn>
    Fn symbol (void* library, const char* name)
    {
        return reinterpret_cast<Fn> (::dlsym (library, name));
    }

    // Makes the plug-in's processor component, plays it briefly (prepare,
    // activate, deactivate) and releases it, as a host does.
    void makeAndReleaseInstance (IPluginFactory& factory)
    {
        PClassInfo info {};
        int32 audioClass = -1;
        for (int32 i = 0; i < factory.countClasses(); ++i)
            if (factory.getClassInfo (i, &info) == kResultOk && std::strcmp (info.category, kVstAudioEffectClass) == 0)
            {
                audioClass = i;
                break;
            }
        ASSERT_GE (audioClass, 0);

        void* object = nullptr;
        ASSERT_EQ (factory.createInstance (info.cid, Vst::IComponent_iid, &object), kResultOk);
        auto* component = static_cast<Vst::IComponent*> (object);
        ASSERT_NE (component, nullptr);
        EXPECT_EQ (component->initialize (nullptr), kResultOk);

        void* processorObject = nullptr;
        if (component->queryInterface (Vst::IAudioProcessor_iid, &processorObject) == kResultOk)
        {
            auto* processor = static_cast<Vst::IAudioProcessor*> (processorObject);
            Vst::ProcessSetup setup { Vst::kRealtime, Vst::kSample32, 512, 48000.0 };
            EXPECT_EQ (processor->setupProcessing (setup), kResultOk);
            EXPECT_EQ (component->setActive (true), kResultOk);
            EXPECT_EQ (component->setActive (false), kResultOk);
            processor->release();
        }
        else
        {
            ADD_FAILURE() << "no IAudioProcessor";
        }

        EXPECT_EQ (component->terminate(), kResultOk);
        component->release();
    }
}

TEST (PluginUnload, BundleIsUnmappedAfterEveryUnload)
{
    // The instance's settings and link files go to a private folder.
    TempFolder folder;
    (folder / "config").createDirectory();
    (folder / "run").createDirectory();
    const ScopedEnvironmentVariable configHome ("XDG_CONFIG_HOME", (folder / "config").getFullPathName().toRawUTF8());
    const ScopedEnvironmentVariable runtimeDir ("XDG_RUNTIME_DIR", (folder / "run").getFullPathName().toRawUTF8());

    const auto library = builtPluginBundle().getChildFile ("Contents/x86_64-linux/Lumivane.so");
    ASSERT_TRUE (library.existsAsFile()) << library.getFullPathName();
    // /proc/self/maps names the file by its canonical path.
    char resolved[PATH_MAX] {};
    ASSERT_NE (::realpath (library.getFullPathName().toRawUTF8(), resolved), nullptr);
    const std::string path (resolved);
    ASSERT_FALSE (isMapped (path));

    for (int round = 1; round <= 2; ++round)
    {
        SCOPED_TRACE ("load " + std::to_string (round));

        void* handle = ::dlopen (path.c_str(), RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE (handle, nullptr) << ::dlerror();
        EXPECT_TRUE (isMapped (path));

        auto moduleEntry = symbol<bool (*) (void*)> (handle, "ModuleEntry");
        auto moduleExit = symbol<bool (*)()> (handle, "ModuleExit");
        auto getFactory = symbol<IPluginFactory* (PLUGIN_API*) ()> (handle, "GetPluginFactory");
        ASSERT_TRUE (moduleEntry != nullptr && moduleExit != nullptr && getFactory != nullptr);

        ASSERT_TRUE (moduleEntry (handle));
        if (auto* factory = getFactory())
        {
            makeAndReleaseInstance (*factory);
            factory->release();
        }
        else
        {
            ADD_FAILURE() << "no factory";
        }
        EXPECT_TRUE (moduleExit());

        ASSERT_EQ (::dlclose (handle), 0) << ::dlerror();
        EXPECT_FALSE (isMapped (path)) << "still mapped after dlclose";
    }
}
