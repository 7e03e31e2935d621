/*
 * Lets a ButtonBinding be a component field: Read turns a scene file's object into a binding and
 * resolves its target, and Write gives back the path as it was written.
 */
#pragma once
// Button bindings as fields of component types: read from and written to scene files.
#include "platform/core/Registry.h"
#include "platform/ui/Controls.h"

namespace kelvo {

template <>
struct FieldCodec<ButtonBinding> {
    static bool Read(const Json& j, ButtonBinding& out, const PathResolver& r) {
        if (!j.is_object() || !j.contains("target") || !j["target"].is_string() || !j.contains("component") ||
            !j.contains("operation"))
            return false;
        out.targetPath = j["target"].get<std::string>();
        out.target = Ref<Element>(r.Resolve(out.targetPath));
        out.component = j.value("component", "");
        out.operation = j.value("operation", "");
        out.argument = j.value("argument", "");
        // An unresolved path returns false, but by then `out` is filled in, so its texts remain
        // for messages.
        return static_cast<bool>(out.target);
    }
    static Json Write(const ButtonBinding& b) {
        return {{"target", b.targetPath}, {"component", b.component}, {"operation", b.operation}, {"argument", b.argument}};
    }
};

}  // namespace kelvo
