#pragma once

// Gives module kind `Kind` its clone (same kind, same context, no change
// callback) on top of the base it builds on. Kinds whose copy takes more
// than that override clone again.

#include "MidiModule.h"

#include <memory>

template <typename Kind, typename Base>
class ModuleKind : public Base
{
public:
    std::unique_ptr<MidiModule> clone() override { return std::make_unique<Kind> (this->context, nullptr); }

protected:
    using Base::Base;
};
