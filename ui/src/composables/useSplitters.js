// The two splitters of the work area with their stored positions.
import { nextTick, ref, watch } from 'vue';
import { DEFAULT_LEFT, DEFAULT_PREVIEW, dragHorizontal, dragVertical, storedPct } from '../logic/splitters.js';

const LEFT_KEY = 'zntk.leftPct';
const PREVIEW_KEY = 'zntk.previewPct';

function readStored(key, fallback) {
  try {
    return storedPct(window.localStorage.getItem(key), fallback);
  } catch {
    return fallback;
  }
}

// elements: refs of the work area, the left column, the video area and the player's picture area;
// ratio: a ref of the video's width ÷ height (0 without a video).
export function useSplitters({ work, left, videoArea, picture }, ratio) {
  const leftPct = ref(readStored(LEFT_KEY, DEFAULT_LEFT));
  const previewPct = ref(readStored(PREVIEW_KEY, DEFAULT_PREVIEW));

  function measures() {
    const w = work.value, l = left.value, v = videoArea.value, p = picture();
    if (!w || !l || !v || !p) return null;
    const ws = getComputedStyle(w);
    const W = w.clientWidth - parseFloat(ws.paddingLeft) - parseFloat(ws.paddingRight);
    const H = l.clientHeight;
    return { W, H, oh: l.clientWidth - p.clientWidth, ov: v.clientHeight - p.clientHeight };
  }

  function apply(next) {
    leftPct.value = next.L;
    previewPct.value = next.P;
  }

  function startDrag(kind, event) {
    const m = measures();
    event.preventDefault();
    document.body.style.userSelect = 'none';
    const move = (e) => {
      const current = { L: leftPct.value, P: previewPct.value };
      if (kind === 'vertical') {
        const rect = work.value.getBoundingClientRect();
        apply(dragVertical(((e.clientX - rect.left) / rect.width) * 100, m, ratio.value, current));
      } else {
        const rect = left.value.getBoundingClientRect();
        apply(dragHorizontal(((e.clientY - rect.top) / rect.height) * 100, m, ratio.value, current));
      }
    };
    const up = () => {
      window.removeEventListener('mousemove', move);
      window.removeEventListener('mouseup', up);
      document.body.style.userSelect = '';
      try {
        window.localStorage.setItem(LEFT_KEY, String(Math.round(leftPct.value)));
        window.localStorage.setItem(PREVIEW_KEY, String(Math.round(previewPct.value)));
      } catch {
        // Positions are a convenience.
      }
    };
    window.addEventListener('mousemove', move);
    window.addEventListener('mouseup', up);
  }

  // A video of another shape: the picture keeps its shape at the current width.
  watch(ratio, (r) => {
    if (!(r > 0)) return;
    nextTick(() => {
      const m = measures();
      if (m) apply(dragVertical(leftPct.value, m, r, { L: leftPct.value, P: previewPct.value }));
    });
  });

  return { leftPct, previewPct, startDrag };
}
