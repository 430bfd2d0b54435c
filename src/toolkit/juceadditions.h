/* Where each operation the program adds to the toolkit's classes lives.

   In JUCE itself (patches/juce; without its hook each behaves as Debian's JUCE):
   - juce::ComponentPeer::eventContextParam, EventContextType, EventContextHooks,
     setEventContextHooks, ScopedEventContext: the brackets around every peer entry point and
     TopLevelWindow::setWindowActive, and the repaint tint (01-event-context-brackets).
   - juce::ComponentPeer::RepaintPacer, setRepaintPacerFactory: when a Linux window paints its
     dirty areas and whether they are merged (02-repaint-pacing); RepaintPacing
     (repaintpacing.h) holds the rules.
   - juce::KeyPress::isKeyRepeat, getNativeKeyCode, the 5-argument KeyPress and
     juce::ComponentPeer's 4-argument handleKeyPress: a held key's repeats and the X keycode
     (03-key-repeat).
   - juce::ListBoxModel and juce::TableListBoxModel: otherKeyPressed, ignoreAllKeyPresses,
     paintBackground; the table model's mouseEnteredCell, mouseMovedInCell, mouseExitedCell
     (12-list-table-hooks).
   - juce::TreeViewItem's itemDrag, itemMouseDown/Up/Enter/Move/Exit, wantsMouseClick/Drag/Move,
     getDragImage, setOpen(bool, bool); juce::TreeView::setOpenCloseButtonSize (13-tree-hooks).
   - juce::TooltipClient::getDelayBeforeTipAppears, setTooltipBounds; juce::TooltipWindow's
     getMillisecondsBeforeTipAppears, getTooltipComponent, hideWhenMouseMoves,
     hideWhenMouseIsClicked, getMillisecondCounter; tips of popup-menu items (14-tooltip-hooks).
   - juce::PopupMenu::Listener, addListener, removeListener, getSize;
     juce::Desktop::ignoreClickOutsideMenu; juce::MenuBarModel::menuItemHighlighted, menuClosed,
     called by juce::MenuBarComponent (15-popup-menu-additions).
   - juce::ComponentPeer's setModified, handleAltTitleBarClick, getDisplayDeviceScaleFactor,
     isUserSizing, toBack, setLoseFocusOnResignKeyWindow, loseFocusOnResignKeyWindow,
     setWindowIsTransparentToHitTest, hackInputFocus, setLastFocusedComponent and the flags
     windowIsUtilityPanel, windowHasHUDStyle, windowHidesOnDeactivate; juce::Component's
     altTitleBarClicked, windowCollapsed, setIgnoreModalExitEvent, getDisplayScaleFactor;
     juce::MouseInputSource's get/setLastComponentUnderMouse;
     juce::Desktop::removeTemporaryWindows (16-peer-window-additions).
   - juce::TextEditor's cut, paste, undo and redo notices, canUndo, canRedo, spaceInserted,
     doUndoRedo, cut (bool), getTextInsertedByTextEntry, getWordAtIndex, the disallowed
     characters and multi-click word selection (17-text-editor-additions).
   - juce::CodeDocument::prependEachLineInSelection, removeFromEachLineInSelection, their
     actions, findNextMatchingCharacter, findPreviousMatchingCharacter and
     Listener::codeDocumentLineCountChanged (19-code-document-additions).
   - juce::CodeEditorComponent::Listener, addListener, removeListener, tabString, the character
     highlight, indexInLineWithTabsForSpaces, insertNewLine, detectToken, bracket-aware caret
     moves and double clicks, line-wise indent (21-code-editor-additions).
   - juce::DynamicScrollBarManager, juce::DSBMMouseListener, getViewportMouseoverScrollMode and
     drawViewportCorner: overlay scroll bars (20-overlay-scroll-bars); ZovLookAndFeel
     (lookandfeel.h) answers the mode from the "Show Scroll Bars" preference.
   - juce::AudioFormatReader::getInstrumentData, getMarkerData: the AIFF reader's INST and
     MARK blocks in host order (18-aiff-chunks).
   - juce::Drawable::SVGImageHooks, setSVGImageHooks: the SVG reader's embedded pictures
     through the drawing layer's decoders and size limit, no links to files, <use> links 32
     deep (22-svg-embedded-images); zov::graphics::installSvgImageHooks (graphics/jsvg.h)
     fills them.
   - juce::Component::fadeOutComponent, fadeInComponent, getFadeInOutProxy and
     juce::FadeInOutProxyComponent: fades through a snapshot that a later fade turns round
     (27-component-fades).
   - juce::Component::getFileDragAndDropTargetAt, getDragAndDropComponentAt,
     getInterestedDragAndDropComponentAt, getAcceptableComponentAt;
     juce::Desktop::findInterestedDragAndDropComponentAt, findAcceptableComponentAt;
     juce::DragAndDropTarget::itemGetDragImageOffset; juce::ComponentPeer's handleFileDrag*,
     handleURLDrag*, handleColourDrag* and DragInfo's url and colour;
     juce::JUCEApplication::translateColourIntoDragDescription,
     translateURLIntoDragDescription, overridden by zov::app::ZovApplication (28-native-drags).

   In zov::toolkit, as statics of same-named classes (no patch needed):
   - EventContextListener (eventcontextlistener.h) with its EventContextType.
   - Desktop (desktop.h): addEventContextListener, removeEventContextListener,
     notifyBeginEventContext, notifyEndEventContext; setNativeTextRendering,
     getNativeTextRendering, getEnableNativeTextRenderingToTransparentImages,
     set/getMaximumCharacterHeightForSubpixelAntialiasing, setActiveWindowLocked,
     set/getInsideNativePopupMenu, set/getScrollMultiplier, set/getDebugRepaints,
     set/getCoalesceRepaintRectangles, set/getTriggerRepaintsFromMainThread,
     setWindowRefreshPeriod.
   - ComponentPeer (componentpeer.h): setRefreshPeriod, getRefreshPeriod.
   - PatcherviewEventContextListener (patcherviewlistener.h).
   - start() and stop() (toolkitlife.h) install and remove the hooks.

   Font and rendering additions, in zov::toolkit as project types (JUCE's classes unchanged):
   - Font (font.h), JUCE's font plus the character-height flag: getCharacterHeight,
     setCharacterHeight, setTypefaceName, the 5-argument getGlyphPositions, equality with the
     flag; CharacterHeightFont.
   - Typeface (typeface.h), a juce::Typeface: getDescent, getExternalLeading,
     getHeightToCharHeightRatio, isFixedWidth, the 5-argument getGlyphPositions,
     getWidthToHeightRatioForM, drawGlyph (always false).
   - addLineOfGlyphs (glyphline.h): the curtailed line of text with per-glyph fallback fonts.
   - SoftwareRenderer (rendering.h), a juce::LowLevelGraphicsSoftwareRenderer: getScaleFactor,
     getTargetDeviceScaleFactor, the constructor with a target scale; createNativeImage.
   - typefaceFor, installFontService (fontservice.h) and ZovLookAndFeel (lookandfeel.h): how
     JUCE's fonts reach the service. */
#ifndef ZOV_TOOLKIT_JUCEADDITIONS_H
#define ZOV_TOOLKIT_JUCEADDITIONS_H

#include "toolkit/componentpeer.h"
#include "toolkit/desktop.h"
#include "toolkit/eventcontextlistener.h"
#include "toolkit/patcherviewlistener.h"
#include "toolkit/toolkitlife.h"

#endif
