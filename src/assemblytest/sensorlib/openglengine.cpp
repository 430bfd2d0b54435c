#include "openglengine.h"

#include "truncation.h"

#include <cmath>

OpenGLEngine::OpenGLEngine(QWidget *parent) : QOpenGLWidget(parent) {}

void OpenGLEngine::slotDraw()
{
    if (!isVisible())
        return;
    makeCurrent();
    update();
}

void OpenGLEngine::slotRotateX(int x) { rotationX = static_cast<float>(x); }
void OpenGLEngine::slotRotateY(int y) { rotationY = static_cast<float>(y); }
void OpenGLEngine::slotRotateZ(int z) { rotationZ = static_cast<float>(z); }
void OpenGLEngine::slotSetRes(int res) { resolution = static_cast<float>(res); }
void OpenGLEngine::slotZoom(int newZoom) { zoom = -static_cast<float>(newZoom); }

void OpenGLEngine::resizeToStored() { resizeGL(truncatedInt(viewWidth), truncatedInt(viewHeight)); }

void OpenGLEngine::slotSetWidth(int w)
{
    viewWidth = static_cast<float>(w);
    resizeToStored();
}

void OpenGLEngine::slotSetHeight(int h)
{
    viewHeight = static_cast<float>(h);
    resizeToStored();
}

void OpenGLEngine::slot_SetWidthHeight(int w, int h)
{
    viewWidth = static_cast<float>(w);
    viewHeight = static_cast<float>(h);
    resizeGL(w, h);
}

void OpenGLEngine::slotTriggerResize() { resizeToStored(); }

void OpenGLEngine::initializeGL() { initializeOpenGLFunctions(); }

// The slots may call this with no context current (the widget unshown): it only records the
// size, and painting applies it.
void OpenGLEngine::resizeGL(int w, int h) { viewportSize = QSize(w, h); }

void OpenGLEngine::paintGL()
{
    const QSize device = size() * devicePixelRatioF();
    glViewport(0, 0, device.width(), device.height());
    glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    if (viewportSize.width() <= 0 || viewportSize.height() <= 0)
        return;
    // The view: its stored size, scaled by the zoom (negated when stored) and turned about Z,
    // drawn as a filled rectangle whose shade follows the X and Y rotations.
    const float scale = std::pow(1.1f, -zoom);
    const int w = std::min(device.width(), truncatedInt(viewportSize.width() * scale));
    const int h = std::min(device.height(), truncatedInt(viewportSize.height() * scale));
    glEnable(GL_SCISSOR_TEST);
    glScissor(0, 0, std::max(0, w), std::max(0, h));
    const float shade = 0.5f + 0.5f * std::cos((rotationX + rotationY + rotationZ) * static_cast<float>(M_PI) / 180.0f);
    glClearColor(shade, 1.0f - shade, 0.5f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    glDisable(GL_SCISSOR_TEST);
}
