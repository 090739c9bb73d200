import { defineConfig } from 'vite';
import vue from '@vitejs/plugin-vue';

// The build output is embedded into the program; ZNTK_UI_OUT names where it goes.
export default defineConfig({
  plugins: [vue()],
  base: '/',
  build: {
    outDir: process.env.ZNTK_UI_OUT || 'dist',
    emptyOutDir: true,
    modulePreload: { polyfill: false },
    assetsInlineLimit: 0,
  },
});
