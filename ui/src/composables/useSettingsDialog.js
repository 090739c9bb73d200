// What the settings dialogs share: filling the working copy each time the
// dialog opens, and saving a configuration built from the held one.
import { computed, ref, watch } from 'vue';
import { errorText } from '../bridge.js';
import { configStore, persistConfig } from '../stores/config.js';
import { configSettled } from '../stores/configWrites.js';
import { err, ok } from '../stores/notices.js';

// Calls `fill` whenever `open` turns true (and at once when it already is).
export function onOpening(props, fill) {
  watch(() => props.open, (open) => { if (open) fill(); }, { immediate: true });
}

// `build(cfg)` answers the configuration to save from the held one. On
// success the notice `doneText` shows and the dialog closes; on failure the
// dialog stays open with its working copy.
export function useConfigSave(build, doneText, close) {
  const saving = ref(false);
  const canSave = computed(() => !!configStore.config && !saving.value);
  async function save() {
    if (!canSave.value) return;
    saving.value = true;
    try {
      await configSettled();
      await persistConfig(build(configStore.config));
      ok(doneText);
      close();
    } catch (e) {
      err(errorText(e));
    } finally {
      saving.value = false;
    }
  }
  return { saving, canSave, save };
}

// Asks `has_api_key` for each provider in turn; a failure counts as no key.
export async function askKeys(invoke, providers) {
  const answer = {};
  for (const p of providers) {
    if (p in answer) continue;
    try {
      answer[p] = (await invoke('has_api_key', { provider: p })) === true;
    } catch {
      answer[p] = false;
    }
  }
  return answer;
}
