import globals from 'globals';
import pluginVue from 'eslint-plugin-vue';

// Text from outside is only ever inserted as text: every way of handing the
// page a string to parse as HTML is an error.
const htmlSinks = [
  { selector: "MemberExpression[property.name=/^(innerHTML|outerHTML)$/]", message: 'innerHTML/outerHTML 禁用：文本只按文本插入' },
  { selector: "Property[key.name=/^(innerHTML|outerHTML)$/]", message: 'innerHTML/outerHTML 禁用：文本只按文本插入' },
  { selector: "CallExpression[callee.property.name='insertAdjacentHTML']", message: 'insertAdjacentHTML 禁用' },
  { selector: "CallExpression[callee.object.name='document'][callee.property.name=/^(write|writeln)$/]", message: 'document.write 禁用' },
];

export default [
  { ignores: ['dist/**', 'node_modules/**'] },
  ...pluginVue.configs['flat/recommended'],
  {
    files: ['**/*.{js,vue}'],
    languageOptions: { ecmaVersion: 2023, sourceType: 'module', globals: { ...globals.browser } },
    rules: {
      'no-restricted-syntax': ['error', ...htmlSinks],
      'vue/no-v-html': 'error',
      'vue/no-v-text-v-html-on-component': 'error',
      'vue/no-restricted-v-bind': ['error', 'innerHTML', 'outerHTML', 'inner-h-t-m-l', 'outer-h-t-m-l'],
      'vue/multi-word-component-names': 'off',
      'vue/max-attributes-per-line': 'off',
      'vue/singleline-html-element-content-newline': 'off',
    },
  },
  {
    files: ['tests/**/*.js', '*.config.js'],
    languageOptions: { globals: { ...globals.node, ...globals.browser } },
  },
];
