#include "state/Utils.h"

#include "engine/Engine.h"
#include "engine/Resources.h"

#include <cstdio>
#include <limits>

namespace state {

namespace {
constexpr float kReferenceWidth = 768.0f;
constexpr float kReferenceHeight = 1366.0f;
}  // namespace

float Utils::GetScreeHeight(int width, int height) {
    const float w = static_cast<float>(width);
    const float h = static_cast<float>(height);
    // The ratio is compared as a float on purpose: a screen of exactly 1366 : 768 must not
    // tip over through a double's extra digits.
    const float ratio = h / w;
    // A 1080 x 2400 screen has a ratio of about 2.22 and gives 768 / 1080 * 2400, about 1706.7;
    // 1920 x 1080 falls through to 1366.
    if (ratio > kReferenceHeight / kReferenceWidth) return kReferenceWidth / w * h;
    return kReferenceHeight;
}

float Utils::GetScreeHeight(const engine::Engine& engine) {
    auto& platform = const_cast<engine::Engine&>(engine).platform();
    return GetScreeHeight(platform.ScreenWidth(), platform.ScreenHeight());
}

float Utils::ConvertHeightWithCurrentScreen(float x, float screenHeight) {
    return x / kReferenceHeight * screenHeight;
}

float Utils::ConvertHeightWithCurrentScreen(const engine::Engine& engine, float x) {
    return ConvertHeightWithCurrentScreen(x, GetScreeHeight(engine));
}

const engine::Sprite* Utils::LoadIcon(engine::Resources& resources, std::string_view name) {
    for (const engine::Sprite& sprite : resources.LoadAllSprites("iconGrid"))
        if (sprite.name == name) return &sprite;
    return nullptr;
}

int Utils::AddCoins(int balance, int amount) {
    int sum = 0;
    if (!__builtin_add_overflow(balance, amount, &sum)) return sum;
    // A sum can overflow only when both numbers have the same sign, so the sign of amount alone
    // tells which end was passed.
    return amount > 0 ? std::numeric_limits<int>::max() : std::numeric_limits<int>::min();
}

std::string Utils::MoneyConvert(int money) {
    std::string text;
    while (money > 0) {
        char group[16];
        // Each group is padded to three digits and put in front: 1234567 builds ".567",
        // ".234.567", then ".001.234.567".
        std::snprintf(group, sizeof group, ".%03d", money % 1000);
        text.insert(0, group);
        money /= 1000;
    }
    if (text.empty()) return "0";
    // Drops the leading dot, then the padding zeros of the top group. That group is never all
    // zeros, so stripping stops inside it and 1000 keeps its "1.000".
    text.erase(0, 1);
    while (!text.empty() && text.front() == '0') text.erase(0, 1);
    return text;
}

}  // namespace state
