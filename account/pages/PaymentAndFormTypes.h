#pragma once
// Registers the profile, top-up and contact form components with the engine's registry.
namespace kelvo {

void RegisterPaymentAndFormTypes();

}  // namespace kelvo
