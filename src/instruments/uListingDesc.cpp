// SPDX-License-Identifier: GPL-3.0-or-later
#include "instruments/uListingDesc.h"

// The sub-listing is owned by SubListings, so the returned reference lives as long as this
// listing.
TListingDesc &TListingDesc::AddSubListing(TListingDesc *backTarget)
{
    auto sub = std::make_unique<TListingDesc>();
    sub->ParentListing = this;
    sub->BackTarget = backTarget ? backTarget : this;
    SubListings.push_back(std::move(sub));
    return *SubListings.back();
}

// One index shared by all listings.
int &TEECurrentIndex()
{
    static int index = 0;
    return index;
}

namespace {
std::function<void()> &refreshHook()
{
    static std::function<void()> hook;
    return hook;
}
} // namespace

void SetListingRefreshHook(std::function<void()> hook)
{
    refreshHook() = std::move(hook);
}

void ListingRefresh()
{
    // Does nothing until a hook is installed.
    if (refreshHook())
        refreshHook()();
}
