/* An OpenGL view that keeps its view parameters (rotation, size, resolution, zoom) as set
   through its slots and paints a frame from them. */
#ifndef RUVO_SENSORLIB_OPENGLENGINE_H
#define RUVO_SENSORLIB_OPENGLENGINE_H

#include <QOpenGLFunctions>
#include <QOpenGLWidget>
#include <QSize>

class OpenGLEngine : public QOpenGLWidget, protected QOpenGLFunctions {
    Q_OBJECT

public:
    explicit OpenGLEngine(QWidget *parent = nullptr);

    float getRotationX() const { return rotationX; }
    float getRotationY() const { return rotationY; }
    float getRotationZ() const { return rotationZ; }
    float getWidth() const { return viewWidth; }
    float getHeight() const { return viewHeight; }
    float getResolution() const { return resolution; }
    float getZoom() const { return zoom; }
    /* The size the resize handler was last called with. */
    QSize getViewportSize() const { return viewportSize; }

public slots:
    void slotDraw();
    void slotRotateX(int x);
    void slotRotateY(int y);
    void slotRotateZ(int z);
    void slotZoom(int zoom);
    void slotSetWidth(int w);
    void slotSetRes(int res);
    void slotSetHeight(int h);
    void slotTriggerResize();
    void slot_SetWidthHeight(int w, int h);

protected:
    void initializeGL() override;
    void resizeGL(int w, int h) override;
    void paintGL() override;

private:
    void resizeToStored();

    float rotationX = 0.0f;
    float rotationY = 0.0f;
    float rotationZ = 0.0f;
    float viewWidth = 0.0f;
    float resolution = 1.0f;
    float viewHeight = 0.0f;
    float zoom = 0.0f; // negated
    QSize viewportSize;
};

#endif
