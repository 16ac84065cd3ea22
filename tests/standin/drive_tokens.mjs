// The cloud drive's paths of the hosted API: the OAuth client the desktop's consent uses, the
// exchange of a consent's code for a refresh token, and fresh access tokens for it. Also the
// consent page of the drive's sign-in provider (root /oauth/drive/authorize), which the test
// plays the browser for. Rules: README.md.
import { Answer, newToken, refuse, s256 } from "./server.mjs";
import { addControls } from "./sync.mjs";

const CODE_LIFE_MS = 5 * 60 * 1000;
const text = (value) => typeof value === "string" && value.length > 0;

export function install(standin) {
  standin.onReset(() => {
    standin.extra.drive = {
      clientId: "standin-drive-client",
      tokenLife: 3600,
      refreshTokens: [], // live refresh tokens
      codes: {}, // code -> {challenge, used}
      noRefresh: false, // the next connects answer without a refresh token
      lastConsent: null, // the query of the last consent page opened
    };
  });
  const drive = () => standin.extra.drive;

  // The provider's consent page: a code bound to the challenge, back to redirect_uri.
  standin.route(
    "GET",
    "/oauth/drive/authorize",
    ({ query, req }) => {
      const d = drive();
      d.lastConsent = Object.fromEntries(query);
      const redirect = query.get("redirect_uri");
      if (redirect !== `http://${req.headers.host}/api/app/v1/oauth/google/callback`) refuse(400, "bad_request", "unknown redirect_uri");
      if (query.get("client_id") !== d.clientId) refuse(400, "bad_request", "unknown client_id");
      if (query.get("code_challenge_method") !== "S256" || !/^[A-Za-z0-9_-]{43}$/.test(query.get("code_challenge") ?? ""))
        refuse(400, "bad_request", "bad challenge");
      if (query.get("access_type") !== "offline" || query.get("prompt") !== "consent") refuse(400, "bad_request", "offline consent expected");
      const back = new URL(redirect);
      if (query.get("login_hint") === "deny@example.com") {
        back.searchParams.set("error", "access_denied");
      } else {
        const code = newToken("dcode");
        d.codes[code] = { challenge: query.get("code_challenge"), used: false, until: Date.now() + CODE_LIFE_MS };
        back.searchParams.set("code", code);
      }
      back.searchParams.set("state", query.get("state") ?? "");
      return new Answer(302, "", { contentType: "text/plain", headers: { location: back.toString() } });
    },
    { root: true },
  );

  standin.route("GET", "/drive/desktop/config", () => ({ clientId: drive().clientId }), { auth: true });

  standin.route(
    "POST",
    "/drive/desktop/connect",
    ({ body }) => {
      const d = drive();
      const { code, verifier } = body ?? {};
      if (!text(code) || !text(verifier)) refuse(400, "bad_request", "code and verifier are required");
      const issued = d.codes[code];
      if (!issued || issued.used || issued.until < Date.now() || s256(verifier) !== issued.challenge) refuse(400, "drive_invalid_grant", "bad code");
      issued.used = true;
      if (d.noRefresh) refuse(400, "drive_no_refresh", "no refresh token given");
      const refreshToken = newToken("drt");
      d.refreshTokens.push(refreshToken);
      return { refreshToken, accessToken: newToken("dat"), expiresIn: d.tokenLife };
    },
    { auth: true },
  );

  standin.route(
    "POST",
    "/drive/desktop/token",
    async ({ body }) => {
      const d = drive();
      if (d.tokenDelayMs) await new Promise((resolve) => setTimeout(resolve, d.tokenDelayMs));
      if (!text(body?.refreshToken) || !d.refreshTokens.includes(body.refreshToken)) refuse(400, "drive_invalid_grant", "refresh token unknown or revoked");
      return { accessToken: newToken("dat"), expiresIn: d.tokenLife };
    },
    { auth: true },
  );

  // POST /_control/drive {clientId?, tokenLife?, tokenDelayMs?, noRefresh?, revoke?, mint?}:
  // changes the drive paths' rules; revoke: true forgets every refresh token.
  addControls(standin, {
    "POST drive": (body) => {
      const d = drive();
      for (const key of ["clientId", "tokenLife", "tokenDelayMs", "noRefresh"]) if (key in body) d[key] = body[key];
      if (body.revoke) d.refreshTokens = [];
      // mint: a refresh token as a finished consent would leave, without the browser.
      const minted = body.mint ? newToken("drt") : undefined;
      if (minted) d.refreshTokens.push(minted);
      return { refreshTokens: d.refreshTokens.length, lastConsent: d.lastConsent, refreshToken: minted ?? null };
    },
  });
}
