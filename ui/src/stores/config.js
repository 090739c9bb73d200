// The configuration as last read or saved. It is never changed in place: a
// change builds a new record and replaces the held one, so that everything
// shown from it follows.
import { reactive } from 'vue';
import { errorText, invoke } from '../bridge.js';

export const configStore = reactive({
  config: null,
  loading: false,
  error: null,
});

// Reads the configuration from the program.
export async function refreshConfig() {
  configStore.loading = true;
  configStore.error = null;
  try {
    configStore.config = await invoke('get_config');
  } catch (e) {
    configStore.error = errorText(e);
  } finally {
    configStore.loading = false;
  }
}

// Replaces the held configuration in memory only.
export function setConfig(cfg) {
  configStore.config = cfg;
}

// Saves a configuration; on success it becomes the held one and is returned.
// A failure rejects and leaves the held configuration as it was.
export async function persistConfig(cfg) {
  const saved = await invoke('save_config', { cfg });
  configStore.config = saved;
  return saved;
}
