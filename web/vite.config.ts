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
  },
});
