#include "viewing/TouchController.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/core/Engine.h"
#include "platform/core/Scene.h"
#include "platform/render/Camera.h"

namespace kelvo {
namespace {

// A camera at the origin looking along +z over a 1080 x 1920 screen, and an object 5 ahead with
// a TouchController that started by itself.
class TouchControllerTest : public ::testing::Test {
protected:
    void SetUp() override {
        Element& cameraElement = engine.ActiveScene().CreateRoot("Camera");
        cameraElement.tag = "MainCamera";
        camera = &cameraElement.AddComponent<Camera>();
        model = &engine.ActiveScene().CreateRoot("Model");
        model->localPosition = {0, 0, 5};
        controller = &model->AddComponent<TouchController>();
        engine.RunFrame();
    }

    void Touch(int finger, Vec2 position, TouchPhase phase) {
        engine.GetInput().QueueTouch({finger, position, phase});
    }
    // Puts both fingers down, then moves each by its step every frame for `frames` frames.
    void TwoFingers(Vec2 from0, Vec2 step0, Vec2 from1, Vec2 step1, int frames) {
        Touch(0, from0, TouchPhase::Began);
        Touch(1, from1, TouchPhase::Began);
        engine.RunFrame();
        for (int i = 1; i <= frames; ++i) {
            Touch(0, from0 + step0 * static_cast<float>(i), TouchPhase::Moved);
            Touch(1, from1 + step1 * static_cast<float>(i), TouchPhase::Moved);
            engine.RunFrame();
        }
    }
    void LiftAll(std::initializer_list<int> fingers) {
        for (int finger : fingers) Touch(finger, {}, TouchPhase::Ended);
        engine.RunFrame();
    }

    Engine engine;
    Camera* camera = nullptr;
    Element* model = nullptr;
    TouchController* controller = nullptr;
};

TEST_F(TouchControllerTest, StartingByItselfItTurnsOnForItsElementAndTheMainCamera) {
    EXPECT_TRUE(controller->m_NoMarkerModeOn);
    EXPECT_EQ(controller->m_Target.Get(), model);
    EXPECT_EQ(controller->m_Cam.Get(), camera);
    EXPECT_FALSE(controller->m_IsDraggable);
    EXPECT_TRUE(controller->m_IsScalable);
    EXPECT_TRUE(controller->m_IsRotatable);
    EXPECT_NEAR(controller->m_target_cam_vec.z, -5, 1e-5);
}

// Two fingers put down 280 pixels apart at the screen's middle height and moved frame by frame.
// A gesture is chosen on the frame both have travelled more than 10 pixels (15 here), from the
// positions then, and works from there.
TEST_F(TouchControllerTest, TwoFingerGesturesFollowTheFingers) {
    struct Case {
        const char* what;
        Vec2 step0, step1;
        GestureState state;
        Vec3 position;
        float scale;
        float yawDegrees;
    };
    // Turning: the fingers' 170 pixels together, halved, over the width, times 270, are 21.25
    // pixels; at depth 300 across a 60 degree view that is 3.834 units sideways, turned by
    // 3.834 / pi degrees. Moving: 170 pixels up are 30.67 units of depth, moved by 2 / 1000 of
    // the object's distance on the last frame (5.29 moving away, 4.71 coming near).
    const Case cases[] = {
        {"small steps", {2, 0}, {-2, 0}, GestureState::TwoWait, {0, 0, 5}, 1, 0},
        {"one finger still", {0, 0}, {5, 0}, GestureState::TwoWait, {0, 0, 5}, 1, 0},
        {"apart", {-5, 0}, {5, 0}, GestureState::TwoScale, {0, 0, 5}, 480.0f / 310.0f, 0},
        {"together", {5, 0}, {-5, 0}, GestureState::TwoScale, {0, 0, 5}, 80.0f / 250.0f, 0},
        {"sideways", {5, 0}, {5, 0}, GestureState::TwoRotate, {0, 0, 5}, 1, -3.834f / Pi},
        {"mostly sideways", {5, 1}, {5, 1}, GestureState::TwoRotate, {0, 0, 5}, 1, -3.834f / Pi},
        {"up", {0, 5}, {0, 5}, GestureState::TwoMove, {0, 0, 5.3245f}, 1, 0},
        {"down", {0, -5}, {0, -5}, GestureState::TwoMove, {0, 0, 4.7101f}, 1, 0},
    };
    for (const Case& c : cases) {
        model->localPosition = {0, 0, 5};
        model->localRotation = {};
        model->localScale = {1, 1, 1};
        controller->TurnOn(model, camera, true, true, true);
        const int frames = c.step0 == Vec2{2, 0} ? 5 : 20;
        TwoFingers({400, 960}, c.step0, {680, 960}, c.step1, frames);
        EXPECT_EQ(controller->m_CurGesture, c.state) << c.what;
        EXPECT_NEAR(model->localPosition.z, c.position.z, 0.01) << c.what;
        EXPECT_NEAR(model->localPosition.x, 0, 1e-4) << c.what;
        EXPECT_NEAR(model->localScale.x, c.scale, 1e-3) << c.what;
        EXPECT_NEAR(Angle(model->localRotation, Quat::AngleAxis(c.yawDegrees, {0, 1, 0})), 0, 0.01) << c.what;
        LiftAll({0, 1});  // lifted fingers count on the frame they end
        engine.RunFrame();
        EXPECT_EQ(controller->m_CurGesture, GestureState::OutOfControl) << c.what;
        engine.RunFrame();
        EXPECT_EQ(controller->m_CurGesture, GestureState::NoTouch) << c.what;
    }
}

TEST_F(TouchControllerTest, GesturesThatAreNotAllowedChooseTheirStateButLeaveTheObject) {
    controller->TurnOn(model, camera, false, false, false);
    TwoFingers({400, 960}, {-5, 0}, {680, 960}, {5, 0}, 20);
    EXPECT_EQ(controller->m_CurGesture, GestureState::TwoScale);
    EXPECT_EQ(model->localScale, (Vec3{1, 1, 1}));
    EXPECT_EQ(controller->RunningRoutineCount(), 0u);
}

// The object moves by the finger's travel over the screen's size, in the camera's axes, times
// its distance and 3; only once a tenth of a second has passed.
TEST_F(TouchControllerTest, OneFingerMovesOnlyWhenDraggableAndAfterATenthOfASecond) {
    for (const bool draggable : {false, true}) {
        model->localPosition = {0, 0, 5};
        controller->TurnOn(model, camera, draggable, true, true);
        Touch(0, {540, 960}, TouchPhase::Began);
        engine.RunFrame();
        Touch(0, {560, 960}, TouchPhase::Moved);  // too early: not counted
        engine.RunFrame();
        engine.RunFrames(6);
        Touch(0, {668, 960}, TouchPhase::Moved);  // 108 pixels: a tenth of the width
        engine.RunFrame();
        EXPECT_EQ(controller->m_CurGesture, GestureState::OneMove);
        EXPECT_NEAR(model->localPosition.x, draggable ? 1.5f : 0, 1e-4) << draggable;
        EXPECT_NEAR(model->localPosition.z, 5, 1e-4) << draggable;
        LiftAll({0});
        engine.RunFrame();
        EXPECT_EQ(controller->m_CurGesture, GestureState::OutOfControl);
        engine.RunFrame();
    }
}

// A finger lifted from two leaves OutOfControl only when no finger touches; a third finger
// ends the one-finger state too.
TEST_F(TouchControllerTest, LiftedAndExtraFingersGoOutOfControlUntilAllAreUp) {
    TwoFingers({400, 960}, {-5, 0}, {680, 960}, {5, 0}, 20);
    ASSERT_EQ(controller->m_CurGesture, GestureState::TwoScale);
    const Vec3 scaled = model->localScale;
    LiftAll({1});
    engine.RunFrame();
    EXPECT_EQ(controller->m_CurGesture, GestureState::OutOfControl);
    Touch(0, {100, 960}, TouchPhase::Moved);
    engine.RunFrame();
    EXPECT_EQ(controller->m_CurGesture, GestureState::OutOfControl);
    EXPECT_EQ(model->localScale, scaled);
    LiftAll({0});
    engine.RunFrame();
    EXPECT_EQ(controller->m_CurGesture, GestureState::NoTouch);

    Touch(0, {500, 500}, TouchPhase::Began);
    engine.RunFrame();
    EXPECT_EQ(controller->m_CurGesture, GestureState::OneMove);
    Touch(1, {600, 500}, TouchPhase::Began);
    Touch(2, {700, 500}, TouchPhase::Began);
    engine.RunFrame();
    EXPECT_EQ(controller->m_CurGesture, GestureState::OutOfControl);
}

TEST_F(TouchControllerTest, TurningOffRestoresTheRotationAndStopsListening) {
    model->localRotation = Quat::AngleAxis(30, {0, 1, 0});
    controller->TurnOn(model, camera, true, true, true);
    TwoFingers({400, 960}, {5, 0}, {680, 960}, {5, 0}, 20);
    ASSERT_GT(Angle(model->localRotation, Quat::AngleAxis(30, {0, 1, 0})), 1);
    controller->TurnOff();
    EXPECT_NEAR(Angle(model->localRotation, Quat::AngleAxis(30, {0, 1, 0})), 0, 0.01);
    EXPECT_FALSE(controller->m_NoMarkerModeOn);
    EXPECT_FALSE(controller->m_Target);
    LiftAll({0, 1});
    engine.RunFrame();
    TwoFingers({400, 960}, {-5, 0}, {680, 960}, {5, 0}, 20);
    EXPECT_EQ(model->localScale, (Vec3{1, 1, 1}));
}

}  // namespace
}  // namespace kelvo
