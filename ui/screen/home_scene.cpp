/*
 * Couples one frame ticker to a scene model and two timed animations: a tick advances the model,
 * and the flash and walk controllers are built on that same ticker.
 */
#include "home_scene.h"

#include "animation_controller.h"
#include "frame_ticker.h"
#include "theme.h"

namespace velto {

HomeScene::HomeScene(QObject *parent)
    : QObject(parent), m_stars(makeStars()),
      m_ticker(std::make_unique<FrameTicker>([this](std::chrono::microseconds elapsed) { m_sim.onTick(elapsed); })),
      m_flash(std::make_unique<AnimationController>(theme::flashDuration, m_ticker.get())),
      m_astro(std::make_unique<AnimationController>(theme::astroDuration, m_ticker.get()))
{
}

HomeScene::~HomeScene()
{
    // The ticker goes first: no frame may reach a half-gone scene.
    m_ticker.reset();
    m_astro.reset();
    m_flash.reset();
}

void HomeScene::start(QWidget *window)
{
    m_ticker->watch(window);
    m_ticker->start();
}

void HomeScene::onConnected(bool connected)
{
    if (connected) {
        m_astro->forward();
        // The flash is given an explicit start of 0.0, so a reconnect replays it in full; going
        // down leaves it alone.
        m_flash->forward(0.0);
    } else {
        m_astro->reverse();
    }
}

bool HomeScene::atRest() const
{
    return !m_flash->isAnimating() && !m_astro->isAnimating() && m_sim.levelsSettled();
}

} // namespace velto
