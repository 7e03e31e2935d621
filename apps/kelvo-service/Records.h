#pragma once

#include "apps/kelvo-service/Store.h"

#include <string>
#include <string_view>
#include <vector>

namespace kelvo::service {

// JSON texts of the protocol's records; every member is written, in the client's order.
class Records {
public:
    explicit Records(std::string mediaUrl) : mediaBase(std::move(mediaUrl)) {}

    std::string MediaUrl(const std::string& name) const;

    // `ERROR_MESSAGE` "0"; `PASSWORD` is always empty.
    std::string Account(const kelvo::service::Account& account) const;
    // Only what anyone may see: ID, login, names, photo.
    std::string PublicAccount(const kelvo::service::Account& account) const;
    // Every member empty except `ERROR_MESSAGE`.
    static std::string AccountError(std::string_view errorMessage);

    std::string MarkerList(const std::vector<Marker>& markers) const;
    static std::string OperationList(const std::vector<Operation>& operations);
    static std::string ReferralList(const std::vector<ReferralPayment>& payments);

    // The Base64 `MetaJsonArray` that recognition hands out for the marker, or for the markers
    // that share one target (an entry each, in order).
    std::string MarkerMeta(const Marker& marker) const { return MarkerMeta(std::vector<Marker>{marker}); }
    std::string MarkerMeta(const std::vector<Marker>& markers) const;

private:
    std::string mediaBase;
};

}  // namespace kelvo::service
