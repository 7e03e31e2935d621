#pragma once
// The demo recognition key and secret. They are public (the README lists them): the reference
// service accepts them only when started with --demo, and a client configured without a key of
// its own uses them, so that it recognises the demo markers out of the box.
namespace kelvo {

inline constexpr const char* demoCloudKey = "kelvo-demo-cloud-key";
inline constexpr const char* demoCloudSecret = "kelvo-demo-cloud-secret";

}  // namespace kelvo
