// The page-test kit, one import for every page test: render a part of the page or the
// application's routes over a fake shop (the worker) and a fake host, then find things
// by role and name and act on them as a person would.
export { fakeHost, hostFailure, type FakeHost, type HostAnswers, type HostCall } from "./fakeHost";
export { fakeShop, refuse, type Answers, type Call, type FakeShop } from "./fakeShop";
export { after, release, updaterStandIn, type UpdaterStandIn } from "./updaterStandIn";
export { render, renderRoutes, STAFF_MODE_OFF_SESSION, type Rendered, type RenderedRoutes } from "./render";
export {
  accessibleName,
  alertText,
  allByRole,
  blur,
  button,
  click,
  field,
  fieldMessage,
  focus,
  getByRole,
  isChecked,
  link,
  press,
  queryByRole,
  rows,
  settle,
  type,
  until,
} from "./screen";
