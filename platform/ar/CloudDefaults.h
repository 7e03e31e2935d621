#pragma once
// The recognition API's path, and the demo recognition key and secret. They are public (the README lists them): the reference
// service accepts them only when started with --demo, and a client configured without a key of
// its own uses them, so that it recognises the demo markers out of the box.
namespace kelvo {

inline constexpr const char* demoCloudKey = "kelvo-demo-cloud-key";
inline constexpr const char* demoCloudSecret = "kelvo-demo-cloud-secret";

// Where the recognition API takes pictures, below the cloud server's base address.
inline constexpr const char* cloudRecognizePath = "/cloud/v1/recognize";

}  // namespace kelvo
