// libFuzzer entry for the link's frame and message readers. Built only by a
// clang configuration; see tests/CMakeLists.txt.

#include "IpcFrame.h"
#include "QuillonMessage.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    if (const auto frame = IpcFrame::read (data, size))
    {
        if (frame->payload.getSize() > size)
            std::abort();
        QuillonMessage::read (frame->payload);
    }

    if (const auto m = QuillonMessage::read (data, size))
    {
        const auto again = QuillonMessage::read (m->write());
        if (! again || ! (*again == *m))
            std::abort();
    }
    return 0;
}
