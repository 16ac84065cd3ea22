// An esbuild plugin for bundling the page's modules outside Vite: its "?inline" imports (the
// roll page's fonts) become data addresses, as Vite makes them.
import { readFileSync } from "node:fs";

export const inlineAssets = {
  name: "inline-assets",
  setup(b) {
    b.onResolve({ filter: /\?inline$/ }, async (args) => {
      const found = await b.resolve(args.path.slice(0, -"?inline".length), { resolveDir: args.resolveDir, kind: args.kind });
      return { path: found.path, namespace: "inline", errors: found.errors };
    });
    b.onLoad({ filter: /\.woff2$/, namespace: "inline" }, (args) => ({
      contents: `export default ${JSON.stringify("data:font/woff2;base64," + readFileSync(args.path).toString("base64"))};`,
      loader: "js",
    }));
  },
};
