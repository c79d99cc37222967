#pragma once
// A face filter that the filter options open on one of two social networks.

#include <string>

#include "app/data/DB_FaceFilter.h"

struct FaceFilter {
    std::string Name;
    std::string InstagramLink;
    std::string FacebookLink;

    FaceFilter() = default;
    FaceFilter(std::string name, std::string instagramLink, std::string facebookLink)
        : Name(std::move(name)), InstagramLink(std::move(instagramLink)), FacebookLink(std::move(facebookLink)) {}
    explicit FaceFilter(const DB_FaceFilter& record)
        : FaceFilter(record.Name.value_or(""), record.InstagramLink.value_or(""), record.FacebookLink.value_or("")) {}
};
