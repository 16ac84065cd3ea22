// The maker's pages the account screens open in the system browser. They lie on the maker's
// public site, the one origin besides the sign-in provider that the host's opener admits
// (its VORN_SITE_ORIGIN build setting); a build for another site changes both together.
export const SITE_ORIGIN = "https://vorntarvik.invalid";
export const PRIVACY_URL = `${SITE_ORIGIN}/privacy`;
export const DELETE_ACCOUNT_URL = `${SITE_ORIGIN}/delete-account`;
