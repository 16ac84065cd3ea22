// /switch-user: the switch list as a page; after a switch it returns to "/". On a staff
// member's own PC the worker answers an empty list.
import { useNavigate } from "@tanstack/react-router";
import { SwitchUserList } from "./SwitchUserScreen";

export default function SwitchUserPage() {
  const navigate = useNavigate();
  return <SwitchUserList onSwitched={() => void navigate({ to: "/" })} />;
}
