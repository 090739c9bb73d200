// A dialog takes the keyboard focus when it appears, so the keyboard and a
// screen reader are inside it rather than on the covered window behind, and
// hands it back to where it was when the dialog goes.
import { nextTick, onBeforeUnmount, watch } from 'vue';

// `box`: the ref of the dialog's element (focusable, tabindex -1); `shown`: a getter.
export function useDialogFocus(box, shown) {
  let before = null;
  const giveBack = () => {
    const target = before;
    before = null;
    if (target && target.isConnected && typeof target.focus === 'function') target.focus();
  };
  watch(shown, async (now) => {
    if (!now) {
      giveBack();
      return;
    }
    if (before === null) before = document.activeElement;
    await nextTick();
    // A field the dialog focused itself keeps the focus.
    if (box.value && !box.value.contains(document.activeElement)) box.value.focus();
  }, { immediate: true });
  onBeforeUnmount(giveBack);
}
