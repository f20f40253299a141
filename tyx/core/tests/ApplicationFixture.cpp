// The test program's application and its message table.

#include "ApplicationFixture.h"

#include "tyx/Links.h"

namespace tyx::testing {

TYX_DISPATCH_TOKEN(TestApplication)

void TestApplication::RegisterEvents() {
    // Static because the table is given its address, which must outlive this call.
    static LinkParam<TestApplication> appMessage(&TestApplication::OnAppMessage);
    AddLink(WM_APP + 1, &appMessage);
    Module::RegisterEvents();
}

void* TestApplication::CastTo(tyx::ClassToken token) {
    // Answers for its own class only; other tokens go up to the base.
    return token == ClassToken() ? this : Module::CastTo(token);
}

namespace {
// Registered during static initialization, before the tests run; gtest takes ownership and deletes
// it.
[[maybe_unused]] ::testing::Environment* const environment =
    ::testing::AddGlobalTestEnvironment(new ApplicationEnvironment);
}

} // namespace tyx::testing
