// A scrolling list of equal-height items that paints only the items in view
// (plus a margin), so a list of thousands costs what a screenful costs.
import { computed, onMounted, onUnmounted, ref } from 'vue';

export function useWindowedList(container, count, stride, margin = 4) {
  const scrollTop = ref(0);
  const height = ref(600);
  let observer = null;

  const range = computed(() => {
    const n = count.value;
    const first = Math.max(0, Math.floor(scrollTop.value / stride) - margin);
    const last = Math.min(n, Math.ceil((scrollTop.value + height.value) / stride) + margin);
    return { first, last: Math.max(first, last) };
  });

  function onScroll() {
    scrollTop.value = container.value?.scrollTop || 0;
  }

  function middleTop(el, position) {
    return Math.max(0, position * stride - (el.clientHeight - stride) / 2);
  }

  // More than three screens away: gliding there would paint every screenful
  // on the way, so such a move is made at once.
  function isFar(position) {
    const el = container.value;
    return !!el && Math.abs(middleTop(el, position) - el.scrollTop) > 3 * el.clientHeight;
  }

  // Scrolls so that the item at a position sits in the middle of the view.
  function centre(position) {
    const el = container.value;
    if (!el) return;
    const far = isFar(position);
    el.scrollTo({ top: middleTop(el, position), behavior: far ? 'auto' : 'smooth' });
    // A jump has moved already: paint its rows now rather than at the scroll event.
    if (far) onScroll();
  }

  onMounted(() => {
    const el = container.value;
    if (!el) return;
    height.value = el.clientHeight || height.value;
    el.addEventListener('scroll', onScroll, { passive: true });
    observer = new ResizeObserver(() => {
      height.value = el.clientHeight;
    });
    observer.observe(el);
  });

  onUnmounted(() => {
    container.value?.removeEventListener('scroll', onScroll);
    observer?.disconnect();
  });

  return { range, centre, isFar, totalHeight: computed(() => count.value * stride) };
}
