#pragma once

// A client product found by discovery, as the start page offers it.

#include "engine/ProductType.h"

#include <cstdint>

struct AvailableClient
{
    ProductType productType = ProductType::None;
    int32_t clientId = 0;
    int32_t clientNumber = 0;       // the same number; becomes the link's peer id
    bool clientOutdated = false;    // the client speaks an older link version
    bool hostOutdated = false;      // the client speaks a newer link version

    // The outdated flags do not make a different client.
    bool isSameClient (const AvailableClient& other) const noexcept
    {
        return productType == other.productType && clientId == other.clientId
            && clientNumber == other.clientNumber;
    }
};
