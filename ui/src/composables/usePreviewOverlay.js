// What the subtitle overlay stands on: the picture's rectangle in the stage
// (measured as the window, the stage or the video changes size) and the
// subtitle style, read at mount, changed by dragging and saved on release.
import { computed, onMounted, onUnmounted, reactive, ref } from 'vue';
import { invoke } from '../bridge.js';
import { configWithStyle, pictureRect, settledStyle } from '../logic/previewOverlay.js';

// stage, video: the elements' refs.
export function usePreviewOverlay({ stage, video }) {
  const style = ref(null);
  const size = reactive({ stageWidth: 0, stageHeight: 0, videoWidth: 0, videoHeight: 0 });
  const rect = computed(() => pictureRect(size.stageWidth, size.stageHeight, size.videoWidth, size.videoHeight));
  const cleanups = [];

  function measure() {
    const el = stage.value;
    if (el) {
      size.stageWidth = el.clientWidth;
      size.stageHeight = el.clientHeight;
    }
    size.videoWidth = video.value?.videoWidth || 0;
    size.videoHeight = video.value?.videoHeight || 0;
  }

  // The style changes while dragging and is saved on release into the
  // configuration as it is now, so that nothing else in it is reverted.
  function styleChanged(next) {
    style.value = next;
  }
  async function styleSettled() {
    style.value = settledStyle(style.value);
    try {
      const fresh = await invoke('get_config');
      await invoke('save_config', { cfg: configWithStyle(fresh, style.value) });
    } catch {
      // the style stays changed in this window; the next drag saves it again
    }
  }

  onMounted(() => {
    window.addEventListener('resize', measure);
    const observer = new ResizeObserver(measure);
    observer.observe(stage.value);
    cleanups.push(() => window.removeEventListener('resize', measure));
    cleanups.push(() => observer.disconnect());
    invoke('get_config')
      .then((cfg) => (style.value = cfg?.subtitle ?? null))
      .catch(() => {});
  });

  onUnmounted(() => cleanups.forEach((end) => end()));

  return { style, size, rect, measure, styleChanged, styleSettled };
}
