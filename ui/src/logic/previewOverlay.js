// The subtitle overlay drawn over the preview's picture where the render will
// burn it, and the arithmetic of dragging it (move: line offset; edges: size).

const DEFAULT_FONT = 48;
// The burnt line's bottom margin in video pixels before the line offset.
const BASE_MARGIN = 220;
const LINE_HEIGHT = 1.2;
export const FONT_MIN = 12;
export const FONT_MAX = 200;

export const fontSizeOf = (style) => Number(style?.font_size) || DEFAULT_FONT;
export const lineOffsetOf = (style) => Number(style?.line_offset) || 0;

// The video fitted into the stage with its aspect ratio kept and centred:
// {left, top, width, height, scale}; null without a video size.
export function pictureRect(stageWidth, stageHeight, videoWidth, videoHeight) {
  if (!(videoWidth > 0 && videoHeight > 0 && stageWidth > 0 && stageHeight > 0)) return null;
  const wider = stageWidth / stageHeight > videoWidth / videoHeight;
  const height = wider ? stageHeight : (stageWidth * videoHeight) / videoWidth;
  const width = wider ? (stageHeight * videoWidth) / videoHeight : stageWidth;
  return {
    left: (stageWidth - width) / 2,
    top: (stageHeight - height) / 2,
    width,
    height,
    scale: height / videoHeight,
  };
}

// Eight text shadows of w px make an outline.
export function outlineShadow(w, color) {
  const offsets = [[w, 0], [-w, 0], [0, w], [0, -w], [w, w], [w, -w], [-w, w], [-w, -w]];
  return offsets.map(([x, y]) => `${x}px ${y}px 0 ${color}`).join(', ');
}

// Where and how the line is drawn on a stage `stageHeight` px high: the font
// size, the line's height, the distance of its bottom above the stage's
// bottom, the horizontal centre, the colour and the outline.
// The burn sizes a line as libass does: the style's size is the height of the
// face's line (ascent and descent), not its em. `faceLine` is that height in
// ems of the face the page draws with (1 before it is measured), so the line
// on screen is the burnt line, its letters as large.
export function overlayLayout(rect, stageHeight, style, faceLine = 1) {
  const { scale } = rect;
  const fontSize = fontSizeOf(style);
  const margin = BASE_MARGIN + lineOffsetOf(style) * fontSize * LINE_HEIGHT;
  const pictureBottom = rect.top + rect.height;
  const width = Math.max(1, (Number(style?.outline_width) || 0) * scale);
  const ems = faceLine > 0 ? faceLine : 1;
  const fontPx = Math.max(10, (fontSize * scale) / ems);
  return {
    fontPx,
    linePx: fontPx * ems,
    bottomPx: Math.max(0, stageHeight - pictureBottom + margin * scale),
    centerPx: rect.left + rect.width / 2,
    maxWidthPx: rect.width,
    color: style?.text_color || '#FFFF00',
    shadow: style?.outline_enabled === true ? outlineShadow(width, style?.outline_color || '#000000') : 'none',
  };
}

// A drag begins: kind 'move', 'top' or 'bottom', at pointer y with the picture's scale.
export function startDrag(kind, style, y, scale) {
  const move = kind === 'move';
  return { move, sign: kind === 'top' ? -1 : 1, start: move ? lineOffsetOf(style) : fontSizeOf(style), y, scale };
}

// The style after the pointer reached y (down is positive): a move changes the
// line offset by whole lines, a resize the font size, held between 12 and 200.
export function dragStyle(drag, style, y) {
  const d = y - drag.y;
  if (drag.move) {
    const line = Math.max(fontSizeOf(style) * LINE_HEIGHT * drag.scale, 1);
    return { ...style, line_offset: drag.start - d / line };
  }
  const size = drag.start + (drag.sign * d) / Math.max(drag.scale, 0.01);
  return { ...style, font_size: Math.min(Math.max(size, FONT_MIN), FONT_MAX) };
}

// The style as it is saved: a whole font size.
export function settledStyle(style) {
  return { ...style, font_size: Math.round(fontSizeOf(style)) };
}

// The configuration to save: the freshly read one with only its subtitle style
// replaced, so that settings changed elsewhere meanwhile are kept.
export function configWithStyle(freshConfig, style) {
  return { ...freshConfig, subtitle: style };
}
