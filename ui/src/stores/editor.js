// The subtitle editor's rows and state, shared by the editor and the flows
// that start jobs. Not built yet.
import { reactive } from 'vue';

export const editorStore = reactive({ rows: [] });
