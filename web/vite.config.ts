import { defineConfig } from "vitest/config";
import { resolve } from "node:path";
import tailwindcss from "@tailwindcss/vite";

const root = resolve(import.meta.dirname);

export default defineConfig({
  root,
  base: "/",
  esbuild: { jsx: "automatic" },
  plugins: [tailwindcss()],
  build: {
    outDir: resolve(root, "dist"),
    emptyOutDir: true,
    rollupOptions: {
      input: { index: resolve(root, "index.html"), customer: resolve(root, "customer.html") },
    },
  },
  test: {
    root,
    include: ["src/**/*.test.ts", "src/**/*.test.tsx"],
    environment: "node",
    // The first test of a page file also loads the page's modules, which takes seconds on a
    // loaded machine; a test that truly hangs still fails.
    testTimeout: 15000,
  },
});
