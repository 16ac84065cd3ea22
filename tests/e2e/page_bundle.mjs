// The page's service modules bundled outside Vite, as one script a test page evaluates:
// `contents` is the entry's source, resolved from web/src/services. Vite's "?inline" imports
// (the roll page's fonts) become data addresses, as Vite makes them.
import { readFileSync } from "node:fs";
import { build } from "esbuild";

const inlineAssets = {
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

/** The bundle's text; `loader` "tsx" for an entry with JSX. */
export async function servicesBundle(contents, { loader = "ts" } = {}) {
  const out = await build({
    stdin: { contents, resolveDir: new URL("../../web/src/services/", import.meta.url).pathname, loader },
    bundle: true,
    format: "iife",
    jsx: "automatic",
    target: "es2022",
    write: false,
    logLevel: "silent",
    plugins: [inlineAssets],
  });
  return out.outputFiles[0].text;
}
